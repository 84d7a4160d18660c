#pragma once
// How ringhub reads system/address.ini and keeps its database link: calls are recorded only
// into a server database, under the key database_subid, a removable drive brings its own
// folders, and the idle link between calls is kept in use.

#include "common/db/databaselink.h"

inline constexpr AddressReadOptions kRinghubAddressOptions{.clientserverMode = 1,
                                                           .subidKey = "database_subid",
                                                           .serverFolderFromLocal = false,
                                                           .driveFolders = true};

inline constexpr DatabaseLinkOptions kRinghubLinkOptions{.address = kRinghubAddressOptions,
                                                         .keepAlive = true};
