/*
 * Draws each printed document into an in-memory PDF with cairo and hands it to the spooler as one
 * job. CreateDCW opens the printer through the spooler. StartDocW starts a spooler job and a PDF
 * surface whose output AppendPdf gathers in the context. StartPage and EndPage bracket each sheet
 * in a coordinate system that is offset by the margin, scaled to pixels and clipped; EndDoc
 * finishes the PDF and writes it in a single WritePrinter call. Enhanced metafiles are parsed by
 * SetEnhMetaFileBits and drawn onto the open page by PlayEnhMetaFile.
 */
#include "platform/winapi/CPrinterGdi.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/winapi/EmfPlayer.h"
#include "platform/winapi/KernelObjects.h"

// A printer device context: the printer handle it prints through and, from
// StartDocW to EndDoc, the PDF being drawn and the spooler job it goes to.
struct HDC__ {
    // Opened by CreateDCW and closed by DeleteDC.
    HANDLE printer = nullptr;
    // Nonzero from a successful StartDocW until EndDoc, and used to refuse a second StartDocW.
    DWORD job = 0;
    // The bytes cairo has produced so far; they are sent whole at EndDoc.
    std::vector<unsigned char> pdf;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    bool inPage = false;
    // Set when AppendPdf could not grow the buffer; EndDoc then sends nothing.
    bool writeFailed = false;

    // Destroys the context before its surface and clears both pointers, so it may run more than
    // once; job and pdf are left as they are.
    void DropDrawing()
    {
        if (cr != nullptr) cairo_destroy(cr);
        if (surface != nullptr) cairo_surface_destroy(surface);
        cr = nullptr;
        surface = nullptr;
        inPage = false;
    }
};

struct HENHMETAFILE__ {
    std::unique_ptr<ZRWinApi::CEnhMetaFile> metafile;
};

namespace ZRWinApi {

namespace {

constexpr int kSheetWidthPixels = 2480;  // A4 at 300 pixels per inch
constexpr int kSheetHeightPixels = 3508;
// Cairo PDF surfaces measure in points, 72 to the inch. At 300 pixels per inch, for example, 2480
// pixels become 595.2 points.
constexpr double kPointsPerPixel = 72.0 / CPrinterGdi::kPixelsPerInch;

// The default suits int results. Calls that return pointers write "Fail(error, 0), nullptr" to set
// the error and still return null.
int Fail(DWORD error, int result = SP_ERROR)
{
    SetLastError(error);
    return result;
}

// Cairo's write callback. A failed allocation sets writeFailed and returns a write error, which
// also puts the surface into an error state.
cairo_status_t AppendPdf(void* closure, const unsigned char* data, unsigned int length)
{
    auto* dc = static_cast<HDC__*>(closure);
    try {
        dc->pdf.insert(dc->pdf.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        dc->writeFailed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Chosen on every call, so a spooler set after the context was created is used from then on.
ISpoolerApi* CPrinterGdi::Spooler() const
{
    return m_spooler != nullptr ? m_spooler : g_pSpoolerApi;
}

HDC CPrinterGdi::CreateDCW(LPCWSTR /*driver*/, LPCWSTR device, LPCWSTR /*output*/, const void* /*initData*/)
{
    if (device == nullptr || *device == L'\0') return Fail(ERROR_INVALID_PARAMETER, 0), nullptr;
    std::wstring name(device);
    HANDLE printer = nullptr;
    // The name is copied because OpenPrinterW takes a non-const string.
    if (!Spooler()->OpenPrinterW(name.data(), &printer, nullptr)) return nullptr;  // the spooler's error
    auto* dc = new (std::nothrow) HDC__;
    if (dc == nullptr) {
        // The printer handle is closed when the context cannot be allocated, so no opened handle
        // is left without an owner.
        Spooler()->ClosePrinter(printer);
        return Fail(ERROR_NOT_ENOUGH_MEMORY, 0), nullptr;
    }
    dc->printer = printer;
    return dc;
}

BOOL CPrinterGdi::DeleteDC(HDC dc)
{
    if (dc == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
    dc->DropDrawing();  // an unfinished document is abandoned with the printer handle
    const BOOL closed = Spooler()->ClosePrinter(dc->printer);
    delete dc;
    return closed;
}

int CPrinterGdi::StartDocW(HDC dc, const DOCINFOW* info)
{
    if (dc == nullptr) return Fail(ERROR_INVALID_HANDLE);
    // A document is already running, so this call is refused until EndDoc.
    if (dc->job != 0) return Fail(ERROR_INVALID_PARAMETER);
    std::wstring name = info != nullptr && info->lpszDocName != nullptr ? info->lpszDocName : L"";
    // The program draws nothing but its test page: an untitled job is that
    // page, titled so that the spooler's lists tell what it is.
    if (name.empty()) name = L"Tessfold test page";
    // Declares the job's data as PDF, which is what EndDoc writes; DOC_INFO_1W holds the document
    // name, no output file, and the data type.
    std::wstring type = L"application/pdf";
    DOC_INFO_1W doc{name.data(), nullptr, type.data()};
    const DWORD job = Spooler()->StartDocPrinterW(dc->printer, 1, reinterpret_cast<BYTE*>(&doc));
    if (job == 0) return SP_ERROR;  // the spooler's error
    dc->job = job;
    dc->pdf.clear();
    dc->writeFailed = false;
    dc->surface = cairo_pdf_surface_create_for_stream(AppendPdf, dc, kSheetWidthPixels * kPointsPerPixel,
                                                      kSheetHeightPixels * kPointsPerPixel);
    dc->cr = cairo_create(dc->surface);
    // cairo_create reports failure through an error status, not a null pointer. The started job is
    // then ended and job reset, so a later StartDocW can run.
    if (cairo_status(dc->cr) != CAIRO_STATUS_SUCCESS) {
        dc->DropDrawing();
        Spooler()->EndDocPrinter(dc->printer);
        dc->job = 0;
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    return static_cast<int>(job);
}

int CPrinterGdi::StartPage(HDC dc)
{
    if (dc == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (dc->cr == nullptr || dc->inPage) return Fail(ERROR_SPL_NO_STARTDOC);
    // Saving before the transform lets EndPage's restore return to untransformed coordinates for
    // the next page.
    cairo_save(dc->cr);
    // Device pixels from the printable area's top left corner.
    cairo_translate(dc->cr, kMarginPixels * kPointsPerPixel, kMarginPixels * kPointsPerPixel);
    cairo_scale(dc->cr, kPointsPerPixel, kPointsPerPixel);
    // The drawable area is the sheet minus a margin on each side, the same numbers GetDeviceCaps
    // reports for HORZRES and VERTRES.
    const int width = kSheetWidthPixels - 2 * kMarginPixels, height = kSheetHeightPixels - 2 * kMarginPixels;
    cairo_rectangle(dc->cr, 0, 0, width, height);
    cairo_clip(dc->cr);
    dc->inPage = true;
    return 1;
}

int CPrinterGdi::EndPage(HDC dc)
{
    if (dc == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (dc->cr == nullptr || !dc->inPage) return Fail(ERROR_SPL_NO_STARTDOC);
    cairo_restore(dc->cr);
    // A stream write that failed during output shows up in the context's status, so the status is
    // checked after the page is emitted.
    cairo_show_page(dc->cr);
    dc->inPage = false;
    if (cairo_status(dc->cr) != CAIRO_STATUS_SUCCESS) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    return 1;
}

int CPrinterGdi::EndDoc(HDC dc)
{
    if (dc == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (dc->cr == nullptr) return Fail(ERROR_SPL_NO_STARTDOC);
    // An open page is closed first; if that fails, the document stays started.
    if (dc->inPage && EndPage(dc) <= 0) return SP_ERROR;
    cairo_destroy(dc->cr);
    dc->cr = nullptr;
    // Finishing flushes the rest of the PDF through AppendPdf, so the status checked next includes
    // any write failures.
    cairo_surface_finish(dc->surface);
    const bool drawn = cairo_surface_status(dc->surface) == CAIRO_STATUS_SUCCESS && !dc->writeFailed;
    dc->DropDrawing();
    dc->job = 0;
    std::vector<unsigned char> pdf;
    // The buffer is moved out, so the context holds no PDF after EndDoc whatever the outcome.
    pdf.swap(dc->pdf);
    if (!drawn) {
        // Nothing half-drawn reaches the printer: closing the handle abandons the job.
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    DWORD written = 0;
    // The whole PDF goes out in one write. If that write fails, EndDocPrinter is not called and
    // the spooler's error is left as the last error.
    if (!Spooler()->WritePrinter(dc->printer, pdf.data(), static_cast<DWORD>(pdf.size()), &written)) return SP_ERROR;
    if (!Spooler()->EndDocPrinter(dc->printer)) return SP_ERROR;
    return 1;
}

int CPrinterGdi::GetDeviceCaps(HDC dc, int index)
{
    if (dc == nullptr) return Fail(ERROR_INVALID_HANDLE, 0);
    // Any index not listed gives 0 without setting an error.
    switch (index) {
    case HORZRES: return kSheetWidthPixels - 2 * kMarginPixels;
    case VERTRES: return kSheetHeightPixels - 2 * kMarginPixels;
    case LOGPIXELSX:
    case LOGPIXELSY: return kPixelsPerInch;
    default: return 0;
    }
}

// The returned handle owns the parsed metafile until DeleteEnhMetaFile. Data that does not parse
// gives ERROR_INVALID_DATA.
HENHMETAFILE CPrinterGdi::SetEnhMetaFileBits(UINT size, const BYTE* data)
{
    auto metafile = CEnhMetaFile::FromBits(data, size);
    if (!metafile) return Fail(ERROR_INVALID_DATA, 0), nullptr;
    auto* handle = new (std::nothrow) HENHMETAFILE__;
    if (handle == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY, 0), nullptr;
    handle->metafile = std::move(metafile);
    return handle;
}

// Draws into the open page's pixel coordinates, so rect is measured from the printable area's top
// left corner. Outside StartPage and EndPage, the call is refused with ERROR_SPL_NO_STARTDOC.
BOOL CPrinterGdi::PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const GdiRect* rect)
{
    if (dc == nullptr || metafile == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (rect == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (dc->cr == nullptr || !dc->inPage) return Fail(ERROR_SPL_NO_STARTDOC, FALSE);
    if (!::ZRWinApi::PlayEnhMetaFile(dc->cr, *metafile->metafile, rect->left, rect->top, rect->right, rect->bottom))
        return Fail(ERROR_INVALID_DATA, FALSE);
    return TRUE;
}

BOOL CPrinterGdi::DeleteEnhMetaFile(HENHMETAFILE metafile)
{
    if (metafile == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
    delete metafile;
    return TRUE;
}

namespace {
CPrinterGdi s_printerGdi;
}  // namespace
// The process-wide graphics facade, printing through the process's spooler.
IGdiApi* g_pGdiApi = &s_printerGdi;

}  // namespace ZRWinApi
