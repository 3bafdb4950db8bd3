#pragma once
// The least of URL reading that deep links need: the scheme, the host, the
// path and the query pairs of a link such as "zembrook://session?chat=1".

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zembrook::lifecycle {

struct LinkParts {
    std::string scheme;  // lower case
    std::string host;    // as written
    std::string path;    // from the first "/" after the host, up to "?" or "#"
    std::string query;   // after "?", up to "#", still encoded
};

// Nothing for a text that is no absolute URL with "//" (a scheme of a
// letter then letters, digits, "+", "-" or "."), or that holds white space
// or control characters.
std::optional<LinkParts> split_link(std::string_view link);

// The query's pairs in order, form-decoded ("+" is a space, "%XX" a byte;
// a bad escape stays as written).
std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view query);

}  // namespace zembrook::lifecycle
