#pragma once
// The probe of the external stage status that `external_stage_access` and
// `set_external_stage_access` answer; the status is also built as a value
// tree, and the probe with it.

#include <optional>
#include <string>

#include "codec/record.hpp"

namespace zembrook {

struct ExternalStageProbe {
    bool ok = false;
    std::optional<std::string> detail;  // what the probe found
};
ZEMBROOK_RECORD(ExternalStageProbe, required<&R::ok>("ok"), optional_null<&R::detail>("detail"));

}  // namespace zembrook
