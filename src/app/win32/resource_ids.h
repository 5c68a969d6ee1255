#pragma once

// Shared by byteshift.rc and the code that loads the resources.
#define BYTESHIFT_ICON_ID 1
