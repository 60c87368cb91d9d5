% Start-up to the first command: one statement, then the end.
x = 1;
