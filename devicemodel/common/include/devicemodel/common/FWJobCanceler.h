// Cancels every active printer job of one category and checks that each
// reached Canceled. Handed out by the configuration service.
#pragma once

#include "devicemodel/common/XmlDocumentCache.h"
#include "io/IHTTPClient.h"
#include "platform/utils/Ref.h"

namespace ZRDeviceModel {

class IFWJobCanceler : public virtual IDisposable {
public:
    // Keeps the three values (null interfaces accepted); 0.
    virtual HRESULT Initialize(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client, LONG jobCategory) = 0;
    // 0 when every handled job reads back Canceled, else the first failure.
    virtual HRESULT CancelActiveJob(ZRUtils::IProgress* progress) = 0;

protected:
    virtual ~IFWJobCanceler() = default;
};

// A new object has a count of 0 (IDisposable): its creator adds the first
// reference.
class CFWJobCanceler : public IDisposableImpl, public IFWJobCanceler {
public:
    CFWJobCanceler() = default;
    ~CFWJobCanceler() override;

    HRESULT Initialize(IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client, LONG jobCategory) override;
    HRESULT CancelActiveJob(ZRUtils::IProgress* progress) override;

private:
    ZRUtils::CRef<ZRIOStack::IHTTPClient> m_client;
    ZRUtils::CRef<IXmlDocumentCache> m_cache;
    LONG m_jobCategory = 0;
};

}  // namespace ZRDeviceModel
