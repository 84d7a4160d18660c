#pragma once
// The two ways the programs use the link, as the tests of the shared layer exercise them: a
// recorder into a server database that keeps its idle link in use, and an importer that
// opens a local file or a server's.

#include "common/db/databaselink.h"

inline constexpr AddressReadOptions kRecorderAddress{.clientserverMode = 1,
                                                     .subidKey = "database_subid",
                                                     .serverFolderFromLocal = false,
                                                     .driveFolders = true};
inline constexpr AddressReadOptions kImporterAddress{.clientserverMode = 0,
                                                     .subidKey = "databasecs_subid",
                                                     .serverFolderFromLocal = true,
                                                     .driveFolders = false};

inline constexpr DatabaseLinkOptions kRecorderLink{.address = kRecorderAddress, .keepAlive = true};
inline constexpr DatabaseLinkOptions kImporterLink{.address = kImporterAddress, .keepAlive = false};
