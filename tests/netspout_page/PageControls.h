// The page's control identifiers as users of the page know them (graph editors, scripts).
#pragma once

namespace control {
constexpr int Address = 1001;
constexpr int Refresh = 1002;
constexpr int Port = 1003;
constexpr int Dropped = 1007;
constexpr int Buffered = 1008;
constexpr int Refusal = 1009;
} // namespace control
