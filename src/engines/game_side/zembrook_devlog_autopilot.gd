extends Node
# Placeholder of the devlog video autopilot: its own text comes with the
# video studio. It frees itself in any run that is not the program's.

func _ready() -> void:
	if not OS.get_cmdline_user_args().has("--zembrook-app-run"):
		queue_free()
