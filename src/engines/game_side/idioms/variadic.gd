extends RefCounted

func count(...values: Array) -> int:
	return values.size()
