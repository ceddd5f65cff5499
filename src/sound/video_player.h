// The cut-scene player: free functions over one global state. A video opens with its sound
// going to the mixer, one frame is decoded whenever it is due, copied into the primary surface
// (centred at its own size, or through the 640 x 480 off-screen surface stretched over the
// screen), shown through the renderer, and the video closes at its end or when skipped.
//
// The primary surface is a CPU surface of the screen's size standing for the display: what is
// drawn into it is shown at once (one texture upload, one screen quad and a present), as
// drawing into the display's surface was visible at once.
#pragma once

#include "platform/video/surface.h"
#include "platform/video/video.h"

namespace kvz {

constexpr int kVideoOffscreenWidth = 640;
constexpr int kVideoOffscreenHeight = 480;

// No open video and no surfaces; the sound goes to the sound device's output from now on. The
// stretch flag starts as the video-size option says. Called at start-up.
void VideoInit();
// Whether the next videos are stretched to the screen (the video-size option).
void VideoSetStretch(int on);
// Closes an open video and opens the file at `path` (a game path, through the packed file
// system), whatever its content's format: true when it can be played.
bool VideoOpen(const char* path);
// False without a video; true while the next frame is not due; otherwise draws it, and false
// once the video has ended (it is closed then).
bool VideoUpdate();
// Draws the current frame and moves on: false at the end (the video is closed then).
bool VideoDrawFrame();
// Stops the sound and closes the video and the off-screen surface (a key skips the video).
void VideoClose();
// VideoClose, when the main window closes.
void VideoShutdown();

// What tests and tools look at: the open video (null when none), the surfaces (null when
// there are none), and the clock that paces the frames (null: the tick counter).
platform::video::Video* VideoCurrent();
const platform::video::VideoSurface* VideoPrimarySurface();
const platform::video::VideoSurface* VideoOffscreenSurface();
void SetVideoClock(platform::video::VideoClock clock);

}  // namespace kvz
