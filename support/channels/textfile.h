// Numbered file channels: DOS text files read and written line by line, numbers, records,
// and the scratch file that replaces another. Each part has its header; this one gathers them
// for a program that uses them all.
#pragma once

#include "support/channels/channel.h"
#include "support/channels/channel_open.h"
#include "support/channels/file_entries.h"
#include "support/channels/line_search.h"
#include "support/channels/record_file.h"
#include "support/channels/text_input.h"
#include "support/channels/text_output.h"
