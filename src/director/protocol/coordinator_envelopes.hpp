#pragma once
// The envelopes the coordinator writes on its standard output while a turn
// runs, one JSON object per line: a lenient probe (version and kind only),
// then the strict record of the kind it names. Every envelope carries the
// five header keys among its own; the header is the base of each record, so
// its keys come first in the "expected one of" lists of unknown-key errors.
//
// The records are closed (unknown or repeated keys refuse them); only the
// probe is open. Values the records leave open are checked by the response
// reader, not here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/json.hpp"
#include "codec/record.hpp"
#include "director/coordinator_pieces.hpp"
#include "director/protocol/coordinator_evidence.hpp"

namespace zembrook::director {

// The coordinator's records nest at most 127 levels, its envelope being the
// first; the coordinator refuses deeper ones, so we do too.
inline constexpr int kCoordinatorNestingLevels = 127;

// The first reading of every line: any other key is skipped unread.
struct CoordinatorEnvelopeProbe {
    std::optional<codec::Json> v;
    std::optional<std::string> t;
};
ZEMBROOK_RECORD(CoordinatorEnvelopeProbe,
    optional_omit<&R::v>("v"),
    optional_omit<&R::t>("t"));

struct CoordinatorEnvelopeHeader {
    std::int64_t v = 0;
    std::string t;
    std::string chat_id;
    std::string operation_id;
    std::uint64_t seq = 0;
};

#define ZEMBROOK_COORDINATOR_HEADER                                                           \
    required<&R::v>("v"), required<&R::t>("t"), required<&R::chat_id>("chatId"),              \
        required<&R::operation_id>("operationId"), required<&R::seq>("seq")

struct CoordinatorDeltaEnvelope : CoordinatorEnvelopeHeader {
    std::string text;
    std::uint64_t m = 0;  // the reply message the piece belongs to
};
ZEMBROOK_STRICT_RECORD(CoordinatorDeltaEnvelope,
    ZEMBROOK_COORDINATOR_HEADER,
    required<&R::text>("text"),
    defaulted<&R::m>("m"));

struct CoordinatorFactEnvelope : CoordinatorEnvelopeHeader {
    std::string fact;
    std::string value;
};
ZEMBROOK_STRICT_RECORD(CoordinatorFactEnvelope,
    ZEMBROOK_COORDINATOR_HEADER,
    required<&R::fact>("fact"),
    required<&R::value>("value"));

struct CoordinatorProgressEnvelope : CoordinatorEnvelopeHeader {
    std::uint64_t processed = 0;
    std::uint64_t total = 0;
};
ZEMBROOK_STRICT_RECORD(CoordinatorProgressEnvelope,
    ZEMBROOK_COORDINATOR_HEADER,
    required<&R::processed>("processed"),
    required<&R::total>("total"));

struct CoordinatorLimitsEnvelope : CoordinatorEnvelopeHeader {
    std::string ai;
    std::optional<std::string> status;
    std::vector<CoordinatorOwnAiUsageWindow> windows;
};
ZEMBROOK_STRICT_RECORD(CoordinatorLimitsEnvelope,
    ZEMBROOK_COORDINATOR_HEADER,
    required<&R::ai>("ai"),
    optional_omit<&R::status>("status"),
    required<&R::windows>("windows"));

struct CoordinatorThreadEnvelope : CoordinatorEnvelopeHeader {
    std::string thread_id;
};
ZEMBROOK_STRICT_RECORD(CoordinatorThreadEnvelope,
    ZEMBROOK_COORDINATOR_HEADER,
    required<&R::thread_id>("threadId"));

struct CoordinatorStallEnvelope : CoordinatorEnvelopeHeader {
    std::uint64_t after_ms = 0;
    CoordinatorSilenceEvidence silence;
};
ZEMBROOK_STRICT_RECORD(CoordinatorStallEnvelope,
    ZEMBROOK_COORDINATOR_HEADER,
    required<&R::after_ms>("afterMs"),
    required<&R::silence>("silence"));

struct CoordinatorAskOptionEnvelope {
    std::string label;
    std::string description;
    friend bool operator==(const CoordinatorAskOptionEnvelope&, const CoordinatorAskOptionEnvelope&) = default;
};
ZEMBROOK_STRICT_RECORD(CoordinatorAskOptionEnvelope,
    required<&R::label>("label"),
    required<&R::description>("description"));

struct CoordinatorAskQuestionEnvelope {
    std::string key;
    std::string question;
    std::optional<std::string> header;
    std::vector<CoordinatorAskOptionEnvelope> options;
    std::optional<std::string> detail;
    friend bool operator==(const CoordinatorAskQuestionEnvelope&, const CoordinatorAskQuestionEnvelope&) = default;
};
ZEMBROOK_STRICT_RECORD(CoordinatorAskQuestionEnvelope,
    required<&R::key>("key"),
    required<&R::question>("question"),
    optional_omit<&R::header>("header"),
    defaulted<&R::options>("options"),
    optional_omit<&R::detail>("detail"));

struct CoordinatorAskEnvelope : CoordinatorEnvelopeHeader {
    CoordinatorAskRequestId request_id;
    std::vector<CoordinatorAskQuestionEnvelope> questions;
};
ZEMBROOK_STRICT_RECORD(CoordinatorAskEnvelope,
    ZEMBROOK_COORDINATOR_HEADER,
    required<&R::request_id>("requestId"),
    required<&R::questions>("questions"));

struct CoordinatorRunErrorsEnvelope {
    std::uint64_t count = 0;
    std::optional<std::string> first;
};
ZEMBROOK_STRICT_RECORD(CoordinatorRunErrorsEnvelope,
    required<&R::count>("count"),
    optional_omit<&R::first>("first"));

struct CoordinatorUsageShareEnvelope {
    double percent = 0;
    std::string of;
};
ZEMBROOK_STRICT_RECORD(CoordinatorUsageShareEnvelope,
    required<&R::percent>("percent"),
    required<&R::of>("of"));

struct CoordinatorAgentEnvelope {
    std::optional<std::string> kind;
    std::optional<std::string> role;
    std::optional<std::string> task;
    std::optional<std::string> prompt;
    std::optional<std::string> live;
    std::optional<std::string> report;
    std::optional<bool> background;
    std::optional<std::string> model;
    std::optional<std::uint64_t> steps;
    std::optional<bool> stopped;
    std::optional<std::uint64_t> ms;
    std::optional<bool> waiting;
};
ZEMBROOK_STRICT_RECORD(CoordinatorAgentEnvelope,
    optional_omit<&R::kind>("kind"),
    optional_omit<&R::role>("role"),
    optional_omit<&R::task>("task"),
    optional_omit<&R::prompt>("prompt"),
    optional_omit<&R::live>("live"),
    optional_omit<&R::report>("report"),
    optional_omit<&R::background>("background"),
    optional_omit<&R::model>("model"),
    optional_omit<&R::steps>("steps"),
    optional_omit<&R::stopped>("stopped"),
    optional_omit<&R::ms>("ms"),
    optional_omit<&R::waiting>("waiting"));

struct CoordinatorToolEnvelope : CoordinatorEnvelopeHeader {
    std::string call_id;
    std::string tool;
    std::string status;
    std::optional<std::string> code;
    std::optional<std::string> detail;
    std::optional<std::string> reason;
    std::optional<std::string> argument;
    std::optional<std::string> file_kind;
    std::optional<std::string> discard_unrecorded;
    std::optional<CoordinatorUsageShareEnvelope> usage_share;
    std::optional<std::string> output;
    std::optional<std::int64_t> exit_code;
    std::optional<std::string> diff;
    std::optional<CoordinatorRunErrorsEnvelope> run_errors;
    std::optional<std::string> parent_call_id;
    std::optional<CoordinatorAgentEnvelope> agent;
};
ZEMBROOK_STRICT_RECORD(CoordinatorToolEnvelope,
    ZEMBROOK_COORDINATOR_HEADER,
    required<&R::call_id>("callId"),
    required<&R::tool>("tool"),
    required<&R::status>("status"),
    optional_omit<&R::code>("code"),
    optional_omit<&R::detail>("detail"),
    optional_omit<&R::reason>("reason"),
    optional_omit<&R::argument>("argument"),
    optional_omit<&R::file_kind>("fileKind"),
    optional_omit<&R::discard_unrecorded>("discardUnrecorded"),
    optional_omit<&R::usage_share>("usageShare"),
    optional_omit<&R::output>("output"),
    optional_omit<&R::exit_code>("exitCode"),
    optional_omit<&R::diff>("diff"),
    optional_omit<&R::run_errors>("runErrors"),
    optional_omit<&R::parent_call_id>("parentCallId"),
    optional_omit<&R::agent>("agent"));

struct CoordinatorResultEnvelope : CoordinatorEnvelopeHeader {
    codec::Json result;  // any value here; the response reader wants an object
};
ZEMBROOK_STRICT_RECORD(CoordinatorResultEnvelope,
    ZEMBROOK_COORDINATOR_HEADER,
    required<&R::result>("result"));

#undef ZEMBROOK_COORDINATOR_HEADER

}  // namespace zembrook::director
