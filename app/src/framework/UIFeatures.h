// The feature set handed to every ShowUI (empty in this program).
#pragma once

#include <set>

#include "app/TessfoldBoundary.h"

namespace ZRBusinessLogic {

class CUIFeatures : public IUIFeatures {
public:
    bool IsFeatureSupported(int feature) const override { return m_features.count(feature) != 0; }

private:
    std::set<int> m_features;
};

}  // namespace ZRBusinessLogic
