#pragma once

// The project's own contact details, shown in the About box and linked from exported pages.
namespace fw {

inline constexpr const char* kContactEmail = "framewick-dev@example.org";
inline constexpr const char* kHomePage = "https://framewick.example.org/";

} // namespace fw
