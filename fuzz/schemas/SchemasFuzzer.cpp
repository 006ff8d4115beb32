// Feeds arbitrary bytes to the Kovr document class and walks the two roots
// that come straight from any printer: the discovery tree and the product
// status with its alert table. Every value is read with every converter
// that callers use; conversion and parse failures are expected outcomes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "schemas/ZRKovrXml/ZRKovrXml.h"

namespace {

// Runs one read and swallows only ZRXmlBinding::Exception, the failure a converter gives for text
// it cannot convert. Any other exception escapes to the entry point, where only
// DataSourceUnavailableException is caught, and ends the run.
template <class F>
void Quietly(F&& read)
{
    try {
        read();
    } catch (const ZRXmlBinding::Exception&) {
    }
}

// Reads every occurrence of one element member with each converter. GetValue, GetEnumIndex and
// GetBooleanValue are called unguarded, so any binding exception from them ends the run. The
// numeric, date-time and binary converters may reject malformed text and are wrapped.
template <class Wrapper>
void ReadValue(const ZRXmlBinding::ElementMember<Wrapper>& member)
{
    for (auto it = member.all(); !it.atEnd(); it.next()) {
        const Wrapper value = it.current();
        value.GetValue();
        value.GetEnumIndex();
        value.GetBooleanValue();
        Quietly([&] { value.GetIntValue(); });
        Quietly([&] { value.GetIntegerValue(); });
        Quietly([&] { value.GetDoubleValue(); });
        Quietly([&] { value.GetDateTimeValue(); });
        Quietly([&] { value.GetBinaryValue(); });
    }
}

// Reads the Revision and Date of each Version element; both roots share this.
void ReadVersion(const ZRXmlBinding::ElementMember<ZRKovrXml::dd::CVersion>& member)
{
    for (auto it = member.all(); !it.atEnd(); it.next()) {
        ReadValue(it.current().Revision);
        ReadValue(it.current().Date);
    }
}

// Reads the status entries with their localized strings, then the alert tables. Each table holds
// alerts, and each alert holds detail records.
void WalkStatus(const ZRKovrXml::psdyn::CProductStatusDyn& status)
{
    ReadVersion(status.Version);
    for (auto it = status.Status.all(); !it.atEnd(); it.next()) {
        const auto entry = it.current();
        ReadValue(entry.StatusCategory);
        ReadValue(entry.EnglishString);
        ReadValue(entry.StringId);
        for (auto loc = entry.LocString.all(); !loc.atEnd(); loc.next()) {
            loc.current().GetValue();
            // Reading the lang attribute may throw a binding exception, so it is wrapped; the
            // string's own value is read unguarded.
            Quietly([&] { loc.current().lang.get(); });
        }
    }
    // Reads every field of every alert detail, because each comes as text from the device.
    for (auto table = status.AlertTable.all(); !table.atEnd(); table.next()) {
        ReadValue(table.current().ModificationNumber);
        for (auto it = table.current().Alert.all(); !it.atEnd(); it.next()) {
            const auto alert = it.current();
            ReadValue(alert.ProductStatusAlertID);
            ReadValue(alert.StringId);
            ReadValue(alert.SequenceNumber);
            ReadValue(alert.Severity);
            ReadValue(alert.AlertPriority);
            ReadValue(alert.ResourceURI);
            ReadValue(alert.ResourceType);
            for (auto d = alert.AlertDetails.all(); !d.atEnd(); d.next()) {
                const auto details = d.current();
                ReadValue(details.AlertDetailsMarkerColor);
                ReadValue(details.AlertDetailsMarkerLocation);
                ReadValue(details.AlertDetailsOutputBin);
                ReadValue(details.AlertDetailsInputBin);
                ReadValue(details.AlertDetailsMediaType);
                ReadValue(details.AlertDetailsMediaSize);
                ReadValue(details.AlertDetailsErrorCode);
                ReadValue(details.AlertDetailsDoorCoverLocation);
                ReadValue(details.AlertDetailsJamLocation);
                ReadValue(details.AlertDetailsJamClearAccessLocation);
                ReadValue(details.AlertDetailsUserAction);
                ReadValue(details.AlertDetailsLocation);
            }
        }
    }
}

// Reads the supported-resource entries, each with its privacy list, and the supported interfaces
// with their manifest URIs.
void WalkDiscoveryTree(const ZRKovrXml::kovr::CDiscoveryTree& tree)
{
    ReadVersion(tree.Version);
    for (auto it = tree.SupportedTree.all(); !it.atEnd(); it.next()) {
        const auto entry = it.current();
        ReadValue(entry.ResourceURI);
        ReadValue(entry.ResourceType);
        ReadValue(entry.Revision);
        ReadValue(entry.MinorRevision);
        for (auto p = entry.PrivacySupported.all(); !p.atEnd(); p.next()) ReadValue(p.current().Privacy);
    }
    for (auto it = tree.SupportedIfc.all(); !it.atEnd(); it.next()) {
        ReadValue(it.current().ManifestURI);
        ReadValue(it.current().ResourceType);
        ReadValue(it.current().Revision);
    }
}

}  // namespace

// A DataSourceUnavailableException before `saved` is set is an accepted load or walk failure. The
// same exception after saving means the document's own output did not load again, and that traps.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    bool saved = false;
    try {
        const auto doc = ZRKovrXml::CZRKovrXml::LoadFromBinary(std::span<const std::uint8_t>(data, size));
        // A load that produced no root node has nothing to walk.
        if (!doc.GetNode()) return 0;
        for (auto it = doc.ProductStatusDyn.all(); !it.atEnd(); it.next()) WalkStatus(it.current());
        for (auto it = doc.DiscoveryTree.all(); !it.atEnd(); it.next()) WalkDiscoveryTree(it.current());
        std::vector<std::uint8_t> bytes;
        // Writing as UTF-8 exercises re-encoding of everything that was read.
        doc.SaveToBinary(bytes, L"UTF-8");
        saved = true;
        // What we write must load again.
        ZRKovrXml::CZRKovrXml::LoadFromBinary(bytes);
    } catch (const ZRXmlBinding::DataSourceUnavailableException&) {
        if (saved) __builtin_trap();
    }
    return 0;
}
