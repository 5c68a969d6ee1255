#pragma once

#include <windows.h>

#include <ole2.h>
#include <shellapi.h>

#include <vector>

#include "app/file_drop.h"

namespace byteshift::win32 {

// The files a shell drop handle carries, each by its full name. It is all
// that WM_DROPFILES brings: whatever else the drag held is not seen there.
std::vector<DroppedItem> droppedFilesOf(HDROP drop);

// Every item an OLE drag's data carries, for the drop rule: the files of its
// CF_HDROP, then one item that is no file for each further thing that its
// other formats show. A source may put a web link beside the files, or list
// more shell items than there are files, and the shell's drop handle holds
// only the files.
std::vector<DroppedItem> droppedItemsOf(IDataObject* data);

}  // namespace byteshift::win32
