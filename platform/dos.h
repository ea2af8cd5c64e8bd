#pragma once
// Everything the DOS view offers, for code that wants all of it.
#include "platform/attributes.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/own_names.h"
#include "platform/printer.h"
#include "platform/process.h"
#include "platform/replace.h"
#include "platform/search.h"
