// Code shaped like ours that an optimised build has warned about. The build checks compile it
// with the release options and our warning flags as errors.
#include <string>
#include <string_view>

std::string bracketed(std::string_view section) { return "[" + std::string(section) + "]"; }

std::string hidden(std::string_view name) { return "." + std::string(name) + ".XXXXXX"; }
