#pragma once

#include <string>
#include <string_view>

namespace byteshift {

inline constexpr std::string_view kWelcomeLine = "欢迎进入本程序";
inline constexpr std::string_view kContactLine = "作者联系方式：见使用说明";

// The start-up notice: the welcome line, then the contact line below it.
inline std::string welcomeText() {
  std::string text(kWelcomeLine);
  text += "\r\n";
  text += kContactLine;
  return text;
}

}  // namespace byteshift
