extends RefCounted

func moved(event: InputEventMouseMotion) -> Vector2:
	return event.screen_relative
