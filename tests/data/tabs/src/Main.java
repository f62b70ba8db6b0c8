foo xx abcd ab
banana
abc a.c
	ab
foo(ab);
end foo