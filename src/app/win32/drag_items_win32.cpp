#include "app/win32/drag_items_win32.h"

#include <shlobj.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

namespace byteshift::win32 {
namespace {

// A medium that GetData handed out, released however the call is left.
class StorageMedium {
 public:
  StorageMedium() = default;
  ~StorageMedium() {
    if (taken_) {
      ReleaseStgMedium(&medium_);
    }
  }
  StorageMedium(const StorageMedium&) = delete;
  StorageMedium& operator=(const StorageMedium&) = delete;

  // The medium in global memory, or false.
  bool take(IDataObject& data, CLIPFORMAT format) {
    FORMATETC wanted{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    taken_ = SUCCEEDED(data.GetData(&wanted, &medium_));
    return taken_ && medium_.tymed == TYMED_HGLOBAL && medium_.hGlobal != nullptr;
  }
  HGLOBAL block() const { return medium_.hGlobal; }

 private:
  STGMEDIUM medium_{};
  bool taken_ = false;
};

// The bytes the drag holds in one format, when it offers it.
std::optional<std::string> bytesOf(IDataObject& data, const wchar_t* formatName) {
  const auto format = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(formatName));
  StorageMedium medium;
  if (format == 0 || !medium.take(data, format)) {
    return std::nullopt;
  }
  const void* locked = GlobalLock(medium.block());
  if (locked == nullptr) {
    return std::nullopt;
  }
  std::string bytes(static_cast<const char*>(locked), GlobalSize(medium.block()));
  GlobalUnlock(medium.block());
  return bytes;
}

// What one format says the drag holds. Each format describes the whole drag
// in its own way: the shell's list of items counts the files of the drop
// handle again, while a web link is never among them.
struct Described {
  std::size_t items = 0;   // things that may be the drop handle's files
  std::size_t others = 0;  // things that cannot be: web links, a list that cannot be read
};

// A count at the head of a block, followed by entrySize bytes per item after
// headSize: the shell's ID list and the virtual files' descriptors.
Described countAtHead(const std::string& bytes, std::size_t headSize, std::size_t entrySize) {
  UINT count = 0;
  if (bytes.size() < headSize || bytes.size() < sizeof count) {
    return {0, 1};
  }
  std::memcpy(&count, bytes.data(), sizeof count);
  if ((bytes.size() - headSize) / entrySize < count) {
    return {0, 1};  // claims more than it holds
  }
  return {count, 0};
}

Described shellItemsIn(const std::string& bytes) {
  // CIDA: the count, the parent folder's offset, then one offset per item.
  return countAtHead(bytes, 2 * sizeof(UINT), sizeof(UINT));
}

Described virtualFilesIn(const std::string& bytes) {
  return countAtHead(bytes, sizeof(UINT), sizeof(FILEDESCRIPTORW));
}

Described ansiVirtualFilesIn(const std::string& bytes) {
  return countAtHead(bytes, sizeof(UINT), sizeof(FILEDESCRIPTORA));
}

// The lines of a text in characters of Char, up to its terminating NUL.
template <typename Char>
std::vector<std::basic_string<Char>> linesOf(const std::string& bytes) {
  std::basic_string<Char> text(bytes.size() / sizeof(Char), Char{});
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(Char));
  text.resize(std::min(text.find(Char{}), text.size()));
  std::vector<std::basic_string<Char>> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = std::min(text.find(Char{'\n'}, start), text.size());
    std::basic_string<Char> line = text.substr(start, end - start);
    if (!line.empty() && line.back() == Char{'\r'}) {
      line.pop_back();
    }
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

template <typename Char>
bool namesALocalFile(const std::basic_string<Char>& url) {
  constexpr std::string_view kScheme = "file:";
  if (url.size() < kScheme.size()) {
    return false;
  }
  for (std::size_t index = 0; index < kScheme.size(); ++index) {
    Char letter = url[index];
    if (letter >= Char{'A'} && letter <= Char{'Z'}) {
      letter = static_cast<Char>(letter - Char{'A'} + Char{'a'});
    }
    if (letter != static_cast<Char>(kScheme[index])) {
      return false;
    }
  }
  return true;
}

// The URLs of a text, one to a line; every second line is a title where
// titled. A blank line names nothing, nor does a comment in a URI list.
template <typename Char, bool titled>
Described urlsIn(const std::string& bytes) {
  const std::vector<std::basic_string<Char>> lines = linesOf<Char>(bytes);
  Described described;
  for (std::size_t index = 0; index < lines.size(); index += titled ? 2 : 1) {
    const std::basic_string<Char>& url = lines[index];
    if (url.empty() || url.front() == Char{'#'}) {
      continue;
    }
    if (namesALocalFile(url)) {
      ++described.items;
    } else {
      ++described.others;
    }
  }
  return described;
}

struct DescribingFormat {
  const wchar_t* name;
  Described (*read)(const std::string& bytes);
};

// The formats beside CF_HDROP that show what else a drag holds: the shell's
// (CFSTR_SHELLIDLIST, CFSTR_FILEDESCRIPTORW/A, CFSTR_INETURLW/A), and the
// URI lists that programs from elsewhere offer by their own names. Wine
// hands a drag from an X program over with only the files in CF_HDROP and
// the X formats it has no name for, text/x-moz-url among them.
constexpr std::array kDescribingFormats{
    DescribingFormat{L"Shell IDList Array", shellItemsIn},
    DescribingFormat{L"FileGroupDescriptorW", virtualFilesIn},
    DescribingFormat{L"FileGroupDescriptor", ansiVirtualFilesIn},
    DescribingFormat{L"UniformResourceLocatorW", urlsIn<wchar_t, false>},
    DescribingFormat{L"UniformResourceLocator", urlsIn<char, false>},
    DescribingFormat{L"text/uri-list", urlsIn<char, false>},
    DescribingFormat{L"text/x-moz-url", urlsIn<wchar_t, true>},
};

// The most that any format says the drag holds.
Described describedBesideTheFiles(IDataObject& data) {
  Described widest;
  for (const DescribingFormat& format : kDescribingFormats) {
    if (const std::optional<std::string> bytes = bytesOf(data, format.name)) {
      const Described described = format.read(*bytes);
      widest.items = std::max(widest.items, described.items);
      widest.others = std::max(widest.others, described.others);
    }
  }
  return widest;
}

std::vector<DroppedItem> filesOf(IDataObject& data) {
  StorageMedium medium;
  if (!medium.take(data, CF_HDROP)) {
    return {};
  }
  return droppedFilesOf(static_cast<HDROP>(medium.block()));
}

}  // namespace

std::vector<DroppedItem> droppedFilesOf(HDROP drop) {
  std::vector<DroppedItem> items;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT index = 0; index < count; ++index) {
    const UINT length = DragQueryFileW(drop, index, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    const UINT copied = DragQueryFileW(drop, index, name.data(), length + 1);
    if (copied == 0 || copied > length) {
      items.emplace_back(std::nullopt);  // unreadable: counts, and is no file
      continue;
    }
    name.resize(copied);
    items.emplace_back(std::filesystem::path(name));
  }
  return items;
}

std::vector<DroppedItem> droppedItemsOf(IDataObject* data) {
  if (data == nullptr) {
    return {};
  }
  std::vector<DroppedItem> items = filesOf(*data);
  const Described described = describedBesideTheFiles(*data);
  // Items that another format counts and the drop handle does not name are
  // no files that the program can open.
  items.resize(std::max(items.size(), described.items));
  items.insert(items.end(), described.others, std::nullopt);
  return items;
}

}  // namespace byteshift::win32
