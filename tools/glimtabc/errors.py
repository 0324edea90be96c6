"""The one error type of the toolchain: a message with the place it refers to."""


class ToolError(Exception):
    def __init__(self, message, path=None, line=None):
        self.message = message
        self.path = path
        self.line = line
        super().__init__(str(self))

    def __str__(self):
        if self.path is not None and self.line is not None:
            return f"{self.path}:{self.line}: error: {self.message}"
        if self.path is not None:
            return f"{self.path}: error: {self.message}"
        return f"error: {self.message}"
