// Small Kovr documents of the kind the printers serve.
#pragma once

#include <string>

#include "DocumentTestSupport.h"

namespace ZRDeviceModelTest {

// The discovery tree announces the config and status documents at paths the caller chooses, plus a
// capabilities document at a fixed path. It also holds an entry with no ResourceURI and an
// interface entry that uses ManifestURI instead, so readers meet entries they must skip or treat
// apart. Both paths are spliced in unescaped, so they must not hold characters that XML needs
// escaped.
inline std::string DiscoveryTreeXml(const std::string& configPath, const std::string& statusPath)
{
    return Kovr(R"(<?xml version="1.0" encoding="UTF-8"?>
<kovr:DiscoveryTree xmlns:kovr="{kovr}" xmlns:dd="{dd}">
  <dd:Version><dd:Revision>2.0</dd:Revision><dd:Date>2011-03-01</dd:Date></dd:Version>
  <kovr:SupportedTree>
    <dd:ResourceURI>)" +
                configPath + R"(</dd:ResourceURI>
    <dd:ResourceType>kovr:qmKovrProductConfigDyn</dd:ResourceType>
    <dd:Revision>1.0</dd:Revision>
  </kovr:SupportedTree>
  <kovr:SupportedTree>
    <dd:ResourceURI>)" +
                statusPath + R"(</dd:ResourceURI>
    <dd:ResourceType>kovr:qmKovrProductStatusDyn</dd:ResourceType>
    <dd:Revision>1.0</dd:Revision>
  </kovr:SupportedTree>
  <kovr:SupportedTree>
    <dd:ResourceURI>/Sim/ProductConfigCap.xml</dd:ResourceURI>
    <dd:ResourceType>kovr:qmKovrProductConfigCap</dd:ResourceType>
    <dd:Revision>1.0</dd:Revision>
  </kovr:SupportedTree>
  <kovr:SupportedTree>
    <dd:ResourceType>kovr:qmKovrMediaDyn</dd:ResourceType>
    <dd:Revision>1.0</dd:Revision>
  </kovr:SupportedTree>
  <kovr:SupportedIfc>
    <kovr:ManifestURI>/IoMgmt/IoMgmt.xml</kovr:ManifestURI>
    <dd:ResourceType>kovr:qmKovrIoMgmt</dd:ResourceType>
    <dd:Revision>1.0</dd:Revision>
  </kovr:SupportedIfc>
</kovr:DiscoveryTree>)");
}

// The caller's text goes raw inside ProductInformation, so it may be child elements as well as
// plain text. Both prdcfgdyn prefixes are declared so those children can use either one.
inline std::string ProductConfigXml(const std::string& productInformation)
{
    return Kovr(R"(<?xml version="1.0" encoding="UTF-8"?>
<prdcfgdyn2:ProductConfigDyn xmlns:prdcfgdyn2="{prdcfgdyn2}" xmlns:prdcfgdyn="{prdcfgdyn}" xmlns:dd="{dd}">
  <prdcfgdyn:ProductInformation>)" +
                productInformation + R"(</prdcfgdyn:ProductInformation>
</prdcfgdyn2:ProductConfigDyn>)");
}

// The body becomes the direct content of the root element. Every prefix the caller's status
// elements may use is declared on the root, with braced names in place of namespace URIs, and the
// whole text passes through Kovr.
inline std::string ProductStatusXml(const std::string& body)
{
    return Kovr(R"(<?xml version="1.0" encoding="UTF-8"?>
<psdyn:ProductStatusDyn xmlns:psdyn="{psdyn}" xmlns:dd="{dd}" xmlns:ad="{ad}" xmlns:pscat="{pscat}" xmlns:locid="{locid}">)" +
                body + "</psdyn:ProductStatusDyn>");
}

}  // namespace ZRDeviceModelTest
