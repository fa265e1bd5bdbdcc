#pragma once

// What the host bridges need to find and name the application; the same in every deliverable.
namespace KelvaneIdentity {

inline constexpr const char* kBundleIdentifier = "org.kelvane.kelvane";
inline constexpr const char* kApplicationTitle = "Kelvane Pro";
inline constexpr const char* kNotFoundMessageFormat = "Could not find %1 on your computer.";

} // namespace KelvaneIdentity
