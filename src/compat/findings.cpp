#include "compat/findings.hpp"

namespace zembrook::compat {
namespace {

CompatibilityFinding make_finding(FindingSeverity severity, std::string_view id, std::string_view category,
                                  std::string_view title, std::string_view detail) {
    CompatibilityFinding finding;
    finding.id = id;
    finding.category = category;
    finding.title = title;
    finding.detail = detail;
    finding.severity = severity;
    return finding;
}

}  // namespace

CompatibilityFinding supported_finding(std::string_view id, std::string_view category, std::string_view title,
                                       std::string_view detail) {
    return make_finding(FindingSeverity::supported, id, category, title, detail);
}

CompatibilityFinding advisory_finding(std::string_view id, std::string_view category, std::string_view title,
                                      std::string_view detail) {
    return make_finding(FindingSeverity::advisory, id, category, title, detail);
}

CompatibilityFinding inspect_only_finding(std::string_view id, std::string_view category, std::string_view title,
                                          std::string_view detail) {
    return make_finding(FindingSeverity::inspect_only, id, category, title, detail);
}

CompatibilityFinding blocking_finding(std::string_view id, std::string_view category, std::string_view title,
                                      std::string_view detail) {
    return make_finding(FindingSeverity::blocking, id, category, title, detail);
}

}  // namespace zembrook::compat

// The codecs of the records findings.hpp declares.
namespace zembrook::compat {
ZEMBROOK_RECORD_CODEC(CompatibilityFinding);
}  // namespace zembrook::compat
