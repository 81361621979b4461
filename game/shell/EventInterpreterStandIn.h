// Stand-in for the event interpreter's services: the real ones come with the event interpreter.
// Only the fields and values that the variables, the system state and the error window read.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct EventInterpreter {
  int32_t currentLine = 0;
  int32_t mapEventId = -1;     // -1 when it runs no map event
  int32_t commonEventId = -1;  // -1 when it runs no common event
  bool runningEvent = false;
  std::vector<EventInterpreter*> called;  // the interpreters it called, the one running now first
  EventInterpreter* caller = nullptr;     // none for the outermost
};

inline void EventInterpreter_Clear(EventInterpreter& interpreter) { interpreter = EventInterpreter(); }

// The per-frame command limit; setting the count to it stops a running interpreter at once.
inline constexpr int32_t FrameCommandLimit = 5000000;
inline int32_t FrameCommandCount = 0;

struct ExecutionPosition {
  int32_t mapEventId = -1;
  int32_t commonEventId = -1;
  int32_t line = 0;
};
inline ExecutionPosition CurrentExecutionPosition;

// The download command's status values and the value its worker keeps.
inline std::array<int32_t, 5> DownloadStatusValues{};
inline int32_t DownloadLastStatus = 0;
inline int32_t DownloadWorkerValue = 0;
inline void AbortNetDownload() {}

inline std::string LastMessageText;
inline std::array<std::string, 10> LastChoiceTexts;
