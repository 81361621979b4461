// The label search, shared by the precompiler and the label jump command so that both find the
// same target and the same loop steps.
#include <deque>

template <typename LabelText>
LabelJump FindLabelJump(const std::vector<EventCommand>& list, size_t jump, const std::string& label,
                        LabelText labelText) {
  constexpr int32_t LabelCode = 212;
  constexpr int32_t PopStep = -1;
  LabelJump result;
  // Loops open at the scan position: indent x 10, plus 1 for an endless loop.
  std::vector<int32_t> open;
  std::deque<std::pair<int32_t, int32_t>> steps;
  auto entry = [](const EventCommand& c) { return c.indent * 10 + (c.Code() == 170 ? 1 : 0); };
  auto pushStep = [](int32_t e) {
    return std::make_pair(e / 10, e % 10 == 1 ? int32_t{2000000000} : int32_t{0});
  };
  enum class Mode { Before, Back, Forward } mode = Mode::Before;
  for (size_t i = 0; i < list.size(); ++i) {
    const EventCommand& c = list[i];
    const int32_t code = c.Code();
    if (i == jump) {
      if (mode == Mode::Back) break;
      mode = Mode::Forward;
      continue;
    }
    switch (mode) {
      case Mode::Before:
        if (IsLoopStart(code)) open.push_back(entry(c));
        else if (IsLoopEnd(code) && !open.empty()) open.pop_back();
        else if (code == LabelCode && labelText(c) == label) {
          result.found = true;
          result.target = static_cast<int32_t>(i);
          mode = Mode::Back;
        }
        break;
      case Mode::Back:
        if (IsLoopStart(code)) {
          open.push_back(entry(c));
          steps.emplace_front(PopStep, PopStep);
        } else if (IsLoopEnd(code) && !open.empty()) {
          steps.push_front(pushStep(open.back()));
          open.pop_back();
        }
        break;
      case Mode::Forward:
        if (IsLoopStart(code)) {
          open.push_back(entry(c));
          steps.push_back(pushStep(open.back()));
        } else if (IsLoopEnd(code)) {
          if (!open.empty()) open.pop_back();
          steps.emplace_back(PopStep, PopStep);
        } else if (code == LabelCode && labelText(c) == label) {
          result.found = true;
          result.target = static_cast<int32_t>(i);
          result.steps.assign(steps.begin(), steps.end());
          return result;
        }
        break;
    }
  }
  if (mode != Mode::Back) return LabelJump{};
  result.steps.assign(steps.begin(), steps.end());
  return result;
}
