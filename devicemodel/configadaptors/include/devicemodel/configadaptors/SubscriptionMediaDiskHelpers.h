// Readers of three small areas: the ink subscription (state, sequence
// numbers, dates and the advertisement switch), the media-handling
// accessories (automatic document feeder and duplexer) and the disk drive
// (which device claimed it, and the longest identifier allowed). Each is
// built on the caller's stack with the session's document cache.
#pragma once

#include "devicemodel/ConfigDataAdaptorTypes.h"
#include "devicemodel/common/XmlDocumentCache.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

// Missing elements are not failures here: the outputs keep their values.
class CInkSubscrioptionDataAdaptorHelper {
public:
    explicit CInkSubscrioptionDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CInkSubscrioptionDataAdaptorHelper();
    CInkSubscrioptionDataAdaptorHelper(const CInkSubscrioptionDataAdaptorHelper&) = delete;
    CInkSubscrioptionDataAdaptorHelper& operator=(const CInkSubscrioptionDataAdaptorHelper&) = delete;

    HRESULT IsSubscriptionActive(bool& active, ZRUtils::IProgress* progress);
    // Fills the subscription's own fields; dates keep their time parts.
    HRESULT GetInkSubcriptionInfo(InkSubscriptionInfo& info, ZRUtils::IProgress* progress);
    HRESULT IsAdvertismentEnabled(bool& enabled, ZRUtils::IProgress* progress);

private:
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
};

class CMediaHandlingCapDataAdaptorHelper {
public:
    explicit CMediaHandlingCapDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CMediaHandlingCapDataAdaptorHelper();
    CMediaHandlingCapDataAdaptorHelper(const CMediaHandlingCapDataAdaptorHelper&) = delete;
    CMediaHandlingCapDataAdaptorHelper& operator=(const CMediaHandlingCapDataAdaptorHelper&) = delete;

    // Both flags are false unless set, whatever the result.
    HRESULT IsAdfandDuplexorSupported(bool& adf, bool& duplexer, ZRUtils::IProgress* progress);
    static LONG MapMediaHandlingDeviceFunctionType(const std::wstring& text);

private:
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
};

class CDiskDriveDataAdaptorHelper {
public:
    explicit CDiskDriveDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CDiskDriveDataAdaptorHelper();
    CDiskDriveDataAdaptorHelper(const CDiskDriveDataAdaptorHelper&) = delete;
    CDiskDriveDataAdaptorHelper& operator=(const CDiskDriveDataAdaptorHelper&) = delete;

    HRESULT GetDiskDriveData(DiskDriveData& data, ZRUtils::IProgress* progress);

private:
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
};

class CDiskDriveCapDataAdaptorHelper {
public:
    explicit CDiskDriveCapDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CDiskDriveCapDataAdaptorHelper();
    CDiskDriveCapDataAdaptorHelper(const CDiskDriveCapDataAdaptorHelper&) = delete;
    CDiskDriveCapDataAdaptorHelper& operator=(const CDiskDriveCapDataAdaptorHelper&) = delete;

    // The output is untouched when the capabilities name no claim state.
    HRESULT GetDiskDriveConfig(LONG& maxDeviceIdLength, ZRUtils::IProgress* progress);

private:
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
};

}  // namespace ZRDeviceModel
