// kvz-sim's voice chat options (voice_commands.cpp): --capture SOURCE and --play-out FILE.
#pragma once

#include <string>

namespace kvz::sim {

// Opens the program's sound device for the voice chat when either is given: SOURCE is
// sine:HZ, silence, lowbytes or a WAV file of 16-bit mono PCM at 8000 Hz. False with the reason.
bool StartVoice(const std::string& capture, const std::string& playOut, std::string& error);
// Mixes `ms` of the device's output (kept for --play-out). Every network frame.
void VoiceFrame(int ms);
// Closes the device and writes the --play-out file. False with the reason.
bool FinishVoice(std::string& error);

}  // namespace kvz::sim
