extends RefCounted

func is_other(value: Object) -> bool:
	return value is not Node
