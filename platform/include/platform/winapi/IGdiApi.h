// The graphics device interface facade (printer device contexts and enhanced
// metafiles), reached through ZRWinApi::g_pGdiApi. Its operations are added
// by the components that first call them, each with its forwarder in
// CGdiApiWrapper.
//
// On Linux a printer device context draws a PDF document (cairo) of the
// printer's printable area at 300 pixels per inch; StartDocW opens a spooler
// job for it ("application/pdf") and EndDoc hands the finished PDF to that
// job. Failures set the thread's last error.
#pragma once

#include "platform/WinTypes.h"

struct HDC__;
struct HENHMETAFILE__;
using HDC = HDC__*;
using HENHMETAFILE = HENHMETAFILE__*;

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SP_ERROR = -1;

struct GdiRect {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct DOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
};

namespace ZRWinApi {

class IGdiApi {
public:
    virtual ~IGdiApi() = default;

    // A device context of the printer `device` (the spooler's name); null with
    // the spooler's error when the printer cannot be opened.
    virtual HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* initData) = 0;
    virtual BOOL DeleteDC(HDC dc) = 0;
    // The spooler job id, or a value <= 0.
    virtual int StartDocW(HDC dc, const DOCINFOW* info) = 0;
    virtual int EndDoc(HDC dc) = 0;
    virtual int StartPage(HDC dc) = 0;
    virtual int EndPage(HDC dc) = 0;
    virtual int GetDeviceCaps(HDC dc, int index) = 0;
    // Null unless the bytes are an enhanced metafile (header record first).
    virtual HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) = 0;
    virtual BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const GdiRect* rect) = 0;
    virtual BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) = 0;
};

extern IGdiApi* g_pGdiApi;

class CGdiApiWrapper : public IGdiApi {
public:
    explicit CGdiApiWrapper(IGdiApi* target = g_pGdiApi) : m_target(target) {}
    virtual ~CGdiApiWrapper() = default;

    HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* initData) override
    {
        return Target()->CreateDCW(driver, device, output, initData);
    }
    BOOL DeleteDC(HDC dc) override { return Target()->DeleteDC(dc); }
    int StartDocW(HDC dc, const DOCINFOW* info) override { return Target()->StartDocW(dc, info); }
    int EndDoc(HDC dc) override { return Target()->EndDoc(dc); }
    int StartPage(HDC dc) override { return Target()->StartPage(dc); }
    int EndPage(HDC dc) override { return Target()->EndPage(dc); }
    int GetDeviceCaps(HDC dc, int index) override { return Target()->GetDeviceCaps(dc, index); }
    HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) override
    {
        return Target()->SetEnhMetaFileBits(size, data);
    }
    BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const GdiRect* rect) override
    {
        return Target()->PlayEnhMetaFile(dc, metafile, rect);
    }
    BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) override { return Target()->DeleteEnhMetaFile(metafile); }

protected:
    IGdiApi* Target() const { return m_target; }

private:
    IGdiApi* m_target;
};

}  // namespace ZRWinApi
