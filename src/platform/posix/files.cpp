// Filled in with the control API and watchdog work.
