#pragma once
// CMemDCProgressBar: an off-screen canvas for one paint. Drawing in the
// target's coordinates lands in a bitmap of the target's clip box; the
// destructor copies the picture to the target with one BitBlt.
#include <windows.h>

#include "classlib/Gdi.h"

class CMemDCProgressBar : public CDC {
public:
    explicit CMemDCProgressBar(CDC* target);
    ~CMemDCProgressBar() override;

    CMemDCProgressBar* operator->() { return this; }
    operator CMemDCProgressBar*() { return this; }

    // FALSE when the memory context or its bitmap could not be made; drawing
    // then goes nowhere and nothing is copied.
    BOOL IsReady() const { return GetSafeHdc() != nullptr; }

private:
    // Declared in this order so that the bitmap is put back before it is deleted.
    CBitmap m_bitmap;
    HGDIOBJ m_oldBitmap = nullptr;
    CDC* m_pDC;
    RECT m_rect = {};
};
