#include "launcher/progress/MemDCProgressBar.h"

CMemDCProgressBar::CMemDCProgressBar(CDC* target) : m_pDC(target)
{
    target->GetClipBox(&m_rect);
    if (!CreateCompatibleDC(target))
        return;
    if (!m_bitmap.CreateCompatibleBitmap(target, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top)) {
        DeleteDC();
        return;
    }
    m_oldBitmap = SelectObject(&m_bitmap);
    SetWindowOrg(m_rect.left, m_rect.top);
}

CMemDCProgressBar::~CMemDCProgressBar()
{
    if (GetSafeHdc()) {
        m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
                      this, m_rect.left, m_rect.top, SRCCOPY);
        SelectObject(m_oldBitmap);
    }
    // The bitmap member goes next, then the memory context with the base.
}
