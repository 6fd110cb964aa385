// The switches that keep a run without a user from waiting on a dialog: a
// message box or a desktop file dialog there would wait for ever for a click.
// Each is on when its environment variable is set to anything but "" or "0".
//   TARMINO_NO_DIALOGS        no dialog of any kind
//   TARMINO_NO_MESSAGE_BOXES  no message box; the file requester's dialog
//                             programs still run
#pragma once

// True when a message box must become a line on the standard error stream.
bool platform_message_boxes_off();

// True when the file requester must answer at once without a dialog program.
bool platform_file_dialogs_off();
