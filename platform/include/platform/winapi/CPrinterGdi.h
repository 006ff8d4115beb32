// The graphics device interface of this platform: a printer device context
// is a PDF document (cairo) of the printer's printable area, and the metafiles
// played into it are drawn by the platform's metafile player. StartDocW opens
// a job of type "application/pdf" on the printer through a spooler facade,
// EndDoc writes the finished PDF into that job and ends it. The printable
// area is an A4 sheet less a margin of a quarter inch on every side, at 300
// pixels per inch (the spooler facade tells no paper size).
//
// One device context belongs to one thread at a time.
#pragma once

#include "platform/winapi/IGdiApi.h"
#include "platform/winapi/ISpoolerApi.h"

namespace ZRWinApi {

class CPrinterGdi : public IGdiApi {
public:
    // `spooler` null: the process's spooler facade at each call.
    explicit CPrinterGdi(ISpoolerApi* spooler = nullptr) : m_spooler(spooler) {}

    static constexpr int kPixelsPerInch = 300;
    static constexpr int kMarginPixels = 75;

    HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* initData) override;
    BOOL DeleteDC(HDC dc) override;
    int StartDocW(HDC dc, const DOCINFOW* info) override;
    int EndDoc(HDC dc) override;
    int StartPage(HDC dc) override;
    int EndPage(HDC dc) override;
    int GetDeviceCaps(HDC dc, int index) override;
    HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) override;
    BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const GdiRect* rect) override;
    BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) override;

private:
    ISpoolerApi* Spooler() const;

    ISpoolerApi* m_spooler;
};

}  // namespace ZRWinApi
