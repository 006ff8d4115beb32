/*
 * Runs pen cleaning and the cleaning verification page as internal print jobs of the base class.
 * The constructor takes the highest cleaning level from the pages the printer supports, and sets
 * the wait for a transiently busy printer to 5 s. Cleaning methods return ConfigError_NotSupported
 * when no cleaning page is supported. Cleaning and the verification page use the same start, wait,
 * cancel and finish calls of the base.
 */
#include "devicemodel/configadaptors/CleanPens.h"

#include "devicemodel/common/DeviceModelErrors.h"
#include "devicemodel/configadaptors/KovrConfigLog.h"

ZR_LOG_SOURCE_FILE(ZRDeviceModel::KovrConfigLogModule)

namespace ZRDeviceModel {

namespace {

constexpr DWORD kCleaningBusyWaitMs = 5000;
// Cleaning page job types, indexed by level minus one: level 1 is JobType_CleaningPage and level 3
// is JobType_CleaningPageLevel3.
constexpr int kCleaningPages[] = {JobType_CleaningPage, JobType_CleaningPageLevel2, JobType_CleaningPageLevel3};

}  // namespace

CCleanPens::CCleanPens(const SupportedPageSet& supportedPages) : CInternalPrintBase(supportedPages)
{
    // m_maxLevel ends at the highest level whose page is supported, even when there are gaps:
    // pages for levels 1 and 3 only give 3. It keeps its initial value when no cleaning page is
    // supported.
    for (LONG level = 1; level <= 3; ++level) {
        if (supportedPages.count(kCleaningPages[level - 1]) != 0) m_maxLevel = level;
    }
    m_verificationPage = supportedPages.count(JobType_CleaningVerificationPage) != 0;
    CInternalPrintBase::SetTransientBusyWaitTime(kCleaningBusyWaitMs);
}

HRESULT CCleanPens::Initialize(ZRDeviceManager::IDevice* device, IXmlDocumentFactory* factory,
                               IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CCleanPens::Initialize");
    // Returns without initializing the base when the printer lists no cleaning page.
    if (m_maxLevel == 0) return zrLog.SetResult(ConfigError_NotSupported);
    return zrLog.SetResult(CInternalPrintBase::Initialize(device, factory, cache, client));
}

HRESULT CCleanPens::GetMaxCleanPensLevel(LONG* level)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CCleanPens::GetMaxCleanPensLevel");
    if (level == nullptr) return zrLog.SetResult(E_INVALIDARG);
    *level = m_maxLevel;
    return zrLog.SetResult(S_OK);
}

HRESULT CCleanPens::StartCleanPens(LONG level, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CCleanPens::StartCleanPens");
    // The order of the checks decides the code returned. With m_maxLevel 0, level 1 gives
    // ConfigError_NotSupported but level 0 gives E_INVALIDARG.
    if (level > m_maxLevel) return zrLog.SetResult(ConfigError_NotSupported);
    if (level < 1) return zrLog.SetResult(E_INVALIDARG);
    // The maximum comes from the highest page listed; a level in a gap below
    // it is not posted, the printer would refuse it.
    const int page = kCleaningPages[level - 1];
    if (SupportedPages().count(page) == 0) {
        ZR_LOG(ZRLogging::LOG_WARNING, L"Cleaning level %d is not offered by the printer", static_cast<int>(level));
        return zrLog.SetResult(ConfigError_NotSupported);
    }
    return zrLog.SetResult(StartInternalPrint(page, progress));
}

HRESULT CCleanPens::CancelCleanPens(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CCleanPens::CancelCleanPens");
    if (m_maxLevel == 0) return zrLog.SetResult(ConfigError_NotSupported);
    return zrLog.SetResult(CancelInternalPrint(progress));
}

HRESULT CCleanPens::GetJobState(LONG* state)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CCleanPens::GetJobState");
    if (m_maxLevel == 0) return zrLog.SetResult(ConfigError_NotSupported);
    if (state == nullptr) return zrLog.SetResult(E_INVALIDARG);
    return zrLog.SetResult(CInternalPrintBase::GetJobState(*state));
}

HRESULT CCleanPens::WaitOnCleanPens(bool idle, DWORD maxTime, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CCleanPens::WaitOnCleanPens");
    if (m_maxLevel == 0) return zrLog.SetResult(ConfigError_NotSupported);
    return zrLog.SetResult(WaitOnInternalPrint(idle, maxTime, progress));
}

// Unlike the cleaning methods, the verification-page methods do not check m_maxLevel or
// m_verificationPage.
HRESULT CCleanPens::PrintCleanPensVerificationPage(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CCleanPens::PrintCleanPensVerificationPage");
    return zrLog.SetResult(StartInternalPrint(JobType_CleaningVerificationPage, progress));
}

HRESULT CCleanPens::WaitOnVerificationPage(bool idle, DWORD maxTime, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CCleanPens::WaitOnVerificationPage");
    return zrLog.SetResult(WaitOnInternalPrint(idle, maxTime, progress));
}

HRESULT CCleanPens::CancelVerificationPage(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CCleanPens::CancelVerificationPage");
    return zrLog.SetResult(CancelInternalPrint(progress));
}

HRESULT CCleanPens::Finish()
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CCleanPens::Finish");
    return zrLog.SetResult(CInternalPrintBase::Finish());
}

// Replaces the 5 s default that the constructor set.
void CCleanPens::SetTransientBusyWaitTime(DWORD milliseconds)
{
    ZR_LOG_SCOPE(L"ZRDeviceModel::CCleanPens::SetTransientBusyWaitTime");
    CInternalPrintBase::SetTransientBusyWaitTime(milliseconds);
}

}  // namespace ZRDeviceModel
