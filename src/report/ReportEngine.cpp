// The report engine's units are added here as they are written.
