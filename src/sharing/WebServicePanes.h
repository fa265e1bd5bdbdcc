#pragma once

// Registers the Facebook, Twitter, Tumblr and Flickr panes with the sharing window. A
// service whose application keys are missing gets no pane: choosing it says why.
namespace WebServicePanes {
void registerAll();
} // namespace WebServicePanes
