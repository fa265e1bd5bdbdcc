#pragma once

namespace ci {

// Registers the built-in filters with the filter factory under their names ("CIGaussianBlur",
// "CIColorMatrix", ...). Safe to call any number of times from any thread. Linking this
// library is enough: the factory runs it before its first lookup.
void registerBuiltInFilters();

} // namespace ci
