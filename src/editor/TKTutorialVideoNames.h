/*
 * Defines compile-time string keys for the tutorial videos and gathers them in one array, so code
 * can use a single key by name or walk through the whole set.
 */
#pragma once

#include <array>
#include <string_view>

// The tutorial videos by name: each is the key under which the downloaded video list holds the
// video's identifier.
inline constexpr std::string_view TKRemoveUnwantedObjectTutorialHelpVideo = "RemoveUnwantedObjectTutorial.mov";
inline constexpr std::string_view TKRemoveMultipleObjectsHelpVideo = "RemoveMultipleObjectsTutorial.mov";
inline constexpr std::string_view TKRemoveObjectsusing2algorithmsHelpVideo = "RemoveObjectsusing2algorithms.mov";
inline constexpr std::string_view TKRemoveskinimperfecttionsHelpVideo = "Removeskinimperfecttions.mov";
inline constexpr std::string_view TKWatermarksRemovalVideoTutorialHelpVideo = "WatermarksRemovalVideoTutorial.mov";
inline constexpr std::string_view TKWiresRetouchTutorialHelpVideo = "WiresRetouchTutorial.mov";
inline constexpr std::string_view TKCloneStampHelpVideo = "Clone&StampToolTutorial.mov";
inline constexpr std::string_view TKRetouchHelpVideo = "RetouchImageTutorial.mov";
inline constexpr std::string_view TKAdjustHelpVideo = "ImageAdjustVideoTutorial.mov";
inline constexpr std::string_view TKCropHelpVideo = "CropImageVideoTutorial.mov";

// Keep this in step with the constants above: a new key is not part of the set until it is listed
// here and the size is raised. An eleventh entry with size 10 does not compile, while too few
// entries would leave empty names at the end.
inline constexpr std::array<std::string_view, 10> kTutorialVideoNames = {
    TKRemoveUnwantedObjectTutorialHelpVideo, TKRemoveMultipleObjectsHelpVideo,
    TKRemoveObjectsusing2algorithmsHelpVideo, TKRemoveskinimperfecttionsHelpVideo,
    TKWatermarksRemovalVideoTutorialHelpVideo, TKWiresRetouchTutorialHelpVideo,
    TKCloneStampHelpVideo, TKRetouchHelpVideo, TKAdjustHelpVideo, TKCropHelpVideo,
};
