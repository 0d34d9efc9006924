#pragma once
// Folders of the user's alone: for data that nobody else may read, plant
// things in or send elsewhere.

#include <string>

#include "common/outcome.h"

namespace quibrel::platform {

// `path` when it is, or can be made, a folder of the user's alone; else a new
// such folder beside it, named `path` followed by "-" and six characters
// nobody can guess; else the failure's text.
// POSIX: a missing folder is made with mode 0700. An existing one is taken
// only when it is a folder itself (not a link to one), the user's own and
// closed to everyone else; anything else found at `path` is left as it is.
// Windows: the user's temporary folder is the user's alone already, so `path`
// is given unchanged and whoever writes there first makes it.
Outcome<std::string> private_folder(const std::string& path);

// Whether a file that the user puts into `folder` stays the one the user put
// there: nobody else may rename or replace it. POSIX: the folder belongs to
// the user or to root, and if group or others may write into it, it has the
// sticky bit (as /tmp has); otherwise the failure is a text that names the
// folder. Windows: the user's temporary folder is the user's own; always
// succeeds.
Status check_files_stay_put(const std::string& folder);

}  // namespace quibrel::platform
