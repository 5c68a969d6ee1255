#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "scripted_ui.h"

namespace byteshift::testing {

// A ScriptedUi whose next prompt, while it is open, runs an action once
// before it answers: what a nested event loop lets through, a click or a
// drop, while a command waits on the prompt.
class PromptWithActionUi : public ScriptedUi {
 public:
  std::function<void()> whilePromptOpen;

  std::optional<SecretText> promptText(std::string_view title, std::string_view line) override {
    if (whilePromptOpen) {
      std::function<void()> once = std::move(whilePromptOpen);
      whilePromptOpen = {};
      once();
    }
    return ScriptedUi::promptText(title, line);
  }
};

}  // namespace byteshift::testing
