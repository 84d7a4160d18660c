#pragma once
// How sheetload reads system/address.ini and opens the database: the local file or the
// server's, under the key databasecs_subid, with no keep-alive (each job opens and closes).

#include "common/db/databaselink.h"

inline constexpr AddressReadOptions kSheetloadAddressOptions{.clientserverMode = 0,
                                                             .subidKey = "databasecs_subid",
                                                             .serverFolderFromLocal = true,
                                                             .driveFolders = false};

inline constexpr DatabaseLinkOptions kSheetloadLinkOptions{.address = kSheetloadAddressOptions,
                                                           .keepAlive = false};
