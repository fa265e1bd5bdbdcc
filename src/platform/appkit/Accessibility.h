#pragma once

// Makes the application's own controls known to assistive technologies (screen readers, the
// desktop's accessibility tree): each control reports its role (button, toggle, check box,
// slider, pop-up, text), its name (the accessible name set on it, else its title or value, else
// its tool tip), its state (disabled, checked, focused) and its actions (press; a slider's steps
// and value). Call once the application object exists; later calls do nothing. Main thread only.
namespace Accessibility {

void install();

} // namespace Accessibility
