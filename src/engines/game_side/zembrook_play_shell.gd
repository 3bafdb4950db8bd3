extends Node
# Placeholder of the play shell: its own text comes with the play runtime.
# It frees itself in any run that is not the program's.

func _ready() -> void:
	if not OS.get_cmdline_user_args().has("--zembrook-app-run"):
		queue_free()
