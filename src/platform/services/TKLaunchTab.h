#pragma once

#include <functional>
#include <string>

class View;

// The start-up tab of the maker's other products. This desktop has no product catalogue to
// show, so the tab keeps its state and shows nothing. Main thread only.
class TKLaunchTab
{
public:
    using CompletionHandler = std::function<void(const std::string& resultPath)>;
    // Given a completion handler, calls it with the path of the current result file.
    using ImagePrepareBlock = std::function<void(const CompletionHandler&)>;

    static void start();
    static bool isStarted();
    static void setImagePrepareBlock(ImagePrepareBlock block);
    static const ImagePrepareBlock& imagePrepareBlock();
    static void showLaunchTabWindow(View* sender);
};
