// The terminal as the program's console: standard input and output moved
// onto the controlling terminal when they are not on one already.
#pragma once

enum class ConsoleAttach {
    AlreadyTerminal,  // stdin and stdout were terminals: nothing changed
    Attached,         // both now read and write the terminal
    NoTerminal,       // the process has no controlling terminal
    NotForeground,    // the terminal belongs to another job: taking it would stop us
};

// Standard error stays where it is, so diagnostics keep their place.
ConsoleAttach platform_console_attach();
