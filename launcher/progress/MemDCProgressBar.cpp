#include "launcher/progress/MemDCProgressBar.h"

CMemDCProgressBar::CMemDCProgressBar(CDC* target) : m_pDC(target), m_bMemDC(!target->IsPrinting())
{
    if (!m_bMemDC) {
        // A printer context: draw on it directly, borrowing its handles.
        m_bPrinting = target->m_bPrinting;
        m_hDC = target->m_hDC;
        m_hAttribDC = target->m_hAttribDC;
        m_owned = false;
        return;
    }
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
    if (!m_bMemDC) {
        // Borrowed handles: forget them so that the base does not delete them.
        m_hDC = m_hAttribDC = nullptr;
        return;
    }
    if (m_hDC) {
        m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
                      this, m_rect.left, m_rect.top, SRCCOPY);
        SelectObject(m_oldBitmap);
    }
    // The bitmap member goes next, then the memory context with the base.
}
