#pragma once
// Everything the DOS view offers, for code that wants all of it.
#include "platform/file_system/attributes.h"
#include "platform/console/console.h"
#include "platform/file_system/drives.h"
#include "platform/errors.h"
#include "platform/file_system/files.h"
#include "platform/console/keyboard.h"
#include "platform/file_system/own_names.h"
#include "platform/processes/printer.h"
#include "platform/processes/process.h"
#include "platform/file_system/replace.h"
#include "platform/file_system/search.h"
